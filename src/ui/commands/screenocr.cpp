#include "ui/commands/screenocr.h"

#include "ui/commands/ocr.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMainWindow>
#include <QScreen>
#include <QThread>

#include "core/inifile.h"
#include "ocr/ocrlanguage.h"
#include "ocr/tesseractocr.h"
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

void TScreenOCRCommands::SetEngine(TTesseractOCR5* Engine) {
  if (!Engine) {
    FRecogniser = nullptr;
    return;
  }
  FRecogniser = [this, Engine](const QImage& Part) -> std::optional<std::string> {
    // A page recognition is running: the screen OCR gives way silently.
    if (Engine->Busy()) return std::nullopt;
    // The language ticked now; the engine keeps its data when it has that
    // language loaded already. A failure leaves the engine without a
    // language, and the recognition below then finds no text.
    const std::string language = GetTestData();
    if (!Engine->Ready() || Engine->Language() != language) Engine->Initialize(TessDataPath(language), language);
    QByteArray png;
    QBuffer stream(&png);
    stream.open(QIODevice::WriteOnly);
    Part.save(&stream, "PNG");
    if (!Engine->SetImage(png)) return std::string();
    Engine->SetRectangle(TRect{0, 0, Part.width(), Part.height()});
    Engine->SetPageSegMode(PSM_AUTO);
    return Engine->RecognizeAsText(true);
  };
}

std::string TScreenOCRCommands::GetTestData() const { return Ctx.Groups.Ocr->GetTestData(); }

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
  const QImage part = Bmp.copy(Region.Left, Region.Top, Region.Right - Region.Left, Region.Bottom - Region.Top);
  if (!FRecogniser) return;
  std::optional<std::string> text;
  std::exception_ptr failure;
  {
    TWaitCursor wait;
    try {
      text = FRecogniser(part);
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
