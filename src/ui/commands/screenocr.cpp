#include "ui/commands/screenocr.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMainWindow>
#include <QScreen>
#include <QThread>

#include "ui/dialogs/capturewindow.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/ocrtext.h"
#include "ui/dialogs/waitcursor.h"
#include "ui/menus.h"
#include "ui/models/capturemodel.h"

namespace {

// The pause between hiding the main window and taking the screenshot, for
// the desktop to redraw what the window covered.
constexpr unsigned long HideDelayMs = 128;

}  // namespace

TScreenOCRCommands::TScreenOCRCommands(TCommandContext& context) : TCommandGroup(context) {
  // Both windows live as long as the main window; shown and hidden, never
  // rebuilt.
  FCapture = new TfrmCaptureWindow(Ctx.Ui.Window);
  FOCRText = new TfrmOCRText(Ctx.Ui.Window);
}

TScreenOCRCommands::~TScreenOCRCommands() {
  delete FCapture;
  delete FOCRText;
}

TfrmCaptureWindow& TScreenOCRCommands::CaptureWindow() const { return *FCapture; }

TfrmOCRText& TScreenOCRCommands::OCRText() const { return *FOCRText; }

void TScreenOCRCommands::Bind() { Ctx.BindItem("mnuOCRScreen", [this] { mnuOCRScreenClick(); }); }

void TScreenOCRCommands::WMHotKey() {
  if (QApplication::activeModalWidget() || FCapture->isVisible()) return;
  // Triggering does nothing while the item is disabled.
  Ctx.Menus.Action("mnuOCRScreen")->trigger();
}

void TScreenOCRCommands::mnuOCRScreenClick() {
  if (!FRecogniser || FCapture->isVisible()) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QWidget* window = Ctx.Ui.Window;
  const bool shown = window->isVisible();
  {
    // The main window leaves the screenshot; it comes back whatever happens.
    struct TShowAgain {
      QWidget* W;
      bool Shown;
      ~TShowAgain() {
        if (Shown) W->show();
      }
    } again{window, shown};
    window->hide();
    QGuiApplication::sync();  // the window is off the screen at the server
    QThread::msleep(HideDelayMs);
    FScreen = screen->grabWindow(0).toImage();
  }
  if (FScreen.isNull()) return;
  StartCapture(FScreen);
  FCapture->ShowOver(screen->geometry());
}

void TScreenOCRCommands::StartCapture(const QImage& Screen) {
  FCapture->StartCapure(Screen, [this] { RunCommand([this] { FinishSelectionROI(); }); });
}

void TScreenOCRCommands::FinishSelectionROI() { OCRScreen(FCapture->Screenshot(), FCapture->SelectedRegion()); }

void TScreenOCRCommands::OCRScreen(const QImage& Bmp, const TRect& Region) {
  if (!RegionInside(Region, Bmp.size())) {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, "선택 영역 오류");
    return;
  }
  QByteArray png;
  {
    QImage part = Bmp.copy(Region.Left, Region.Top, Region.Right - Region.Left, Region.Bottom - Region.Top);
    QBuffer stream(&png);
    stream.open(QIODevice::WriteOnly);
    part.save(&stream, "PNG");
  }
  if (!FRecogniser) return;
  std::optional<std::string> text;
  std::exception_ptr failure;
  {
    TWaitCursor wait;
    try {
      text = FRecogniser(png);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // A failed recognition is shown, and its empty text published.
  if (failure) {
    Ctx.Dialogs().MessageBox(TMsgKind::Error, ExceptionMessage(failure));
    text = std::string();
  }
  // A page recognition holds the engine: nothing is published.
  if (!text) return;
  Publish(*text);
}

void TScreenOCRCommands::Publish(const std::string& Text) {
  QApplication::clipboard()->setText(QString::fromStdString(Text));
  FOCRText->AddText(Text);
  FOCRText->show();
  FOCRText->raise();
  FOCRText->activateWindow();
}
