#include "ui/dialogs/progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>

#include "jobs/jobseam.h"

TEST(Progress, PageNumberChangesBarAndLabelOnlyWhenItDiffers) {
  TJobSeam jobs;
  TfrmProgress p(jobs);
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

TEST(Progress, ACountBelowOneLeavesNoNegativeMinimumForTheNextRun) {
  TJobSeam jobs;
  TfrmProgress p(jobs);
  p.SetPageCount(-82);  // a range past the document's end
  p.SetPageCount(12);
  p.SetPageNumber(4);
  EXPECT_EQ(p.pbDocument->minimum(), 0);
  EXPECT_EQ(p.pbDocument->maximum(), 12);
  EXPECT_EQ(p.pbDocument->value(), 4);
}

TEST(Progress, CancelAndCloseBoxBothCancelTheRunAndHide) {
  TJobSeam jobs;
  TfrmProgress p(jobs);
  {
    TJobSeam::TLoop run(jobs, TJobKind::Translation);
    p.show();
    EXPECT_FALSE(jobs.Cancelled());
    p.btnCancel->click();
    EXPECT_TRUE(jobs.Cancelled());
    EXPECT_FALSE(p.isVisible());
  }
  TJobSeam::TLoop next(jobs, TJobKind::Translation);
  EXPECT_FALSE(jobs.Cancelled());
  p.show();
  p.close();
  EXPECT_TRUE(jobs.Cancelled());
  EXPECT_FALSE(p.isVisible());
}

TEST(Progress, CentredOnTheScreenAtItsFirstShowing) {
  // Owned by a window in the screen's corner, it still goes to the middle
  // of the screen, not of its owner.
  QWidget owner;
  owner.setGeometry(0, 0, 200, 100);
  owner.show();
  TJobSeam jobs;
  TfrmProgress p(jobs, &owner);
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
