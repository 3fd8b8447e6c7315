/*
 * Checks that installing the Qt Korean translations on the running application changes standard
 * dialog buttons: a button box built before installation shows the English Cancel text, one built
 * after shows the Korean text, with the mnemonic ampersand removed before comparing.
 */
#include "ui/qttranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(QtTranslations, StandardButtonsSpeakKorean) {
  QDialogButtonBox before(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(before.button(QDialogButtonBox::Cancel)->text().remove('&'), "Cancel");
  ASSERT_TRUE(InstallQtKoreanTranslations(*qApp));
  QDialogButtonBox after(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(after.button(QDialogButtonBox::Cancel)->text().remove('&'), QString::fromUtf8("취소"));
}
