#include "ui/dialogs/progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>

TEST(Progress, PageNumberChangesBarAndLabelOnlyWhenItDiffers) {
  TfrmProgress p;
  EXPECT_FALSE(p.Stop());
  EXPECT_EQ(p.lbDocument->text(), QStringLiteral("문서 전체"));
  p.SetPageCount(12);
  EXPECT_EQ(p.pbDocument->maximum(), 12);
  p.SetPageNumber(3);
  EXPECT_EQ(p.pbDocument->value(), 3);
  EXPECT_EQ(p.lbDocument->text(), QStringLiteral("문서전체 - 3번째 페이지를 번역하고 있습니다."));
  p.UpdateCaption("OCR 3");
  p.SetPageNumber(3);  // same value: the label keeps what it shows
  EXPECT_EQ(p.lbDocument->text(), QStringLiteral("OCR 3"));
  p.SetTitle("문서 OCR");
  EXPECT_EQ(p.windowTitle(), QStringLiteral("문서 OCR"));
}

TEST(Progress, CancelAndCloseBoxBothStopAndHide) {
  TfrmProgress p;
  p.show();
  p.btnCancel->click();
  EXPECT_TRUE(p.Stop());
  EXPECT_FALSE(p.isVisible());
  p.SetStop(false);
  p.show();
  p.close();
  EXPECT_TRUE(p.Stop());
  EXPECT_FALSE(p.isVisible());
}

TEST(Progress, CentredOnTheScreenAtItsFirstShowing) {
  // Owned by a window in the screen's corner, it still goes to the middle
  // of the screen, not of its owner.
  QWidget owner;
  owner.setGeometry(0, 0, 200, 100);
  owner.show();
  TfrmProgress p(&owner);
  p.show();
  QApplication::processEvents();
  ASSERT_NE(p.screen(), nullptr);
  const QPoint centre = p.screen()->availableGeometry().center();
  EXPECT_LE(std::abs(p.frameGeometry().center().x() - centre.x()), 1);
  EXPECT_LE(std::abs(p.frameGeometry().center().y() - centre.y()), 1);
  // Moved by the user, it stays where it was put at the next showing.
  p.hide();
  p.move(5, 5);
  p.show();
  EXPECT_EQ(p.pos(), QPoint(5, 5));
}
