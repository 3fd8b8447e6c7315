// The settings dialog and its read/write model against Config.ini and
// Models.ini files in a temporary folder.
#include "ui/dialogs/setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/inifile.h"
#include "core/settings.h"
#include "support/tempdir.h"

namespace {

// Collects every item text of a combo box in list order, so a whole list can be checked with one
// vector comparison; a combo with no items gives an empty vector.
std::vector<std::string> Items(const QComboBox* combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  return items;
}
// Returns the combo's current text, which can differ from every item, as a std::string so it
// compares directly with the string defaults.
std::string Text(const QComboBox* combo) { return combo->currentText().toStdString(); }

// Each test gets a fresh temporary folder whose fonts folder holds two font files with different
// extension case, one non-font file and a font one level down, so the tests can see which files
// become PDF font choices.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.File("fonts"));
    // The content "x" is never read as a font; the PDF font list is built from file names only.
    for (const char* f : {"NanumGothic.ttf", "NanumMyeongjo.TTF", "notes.txt"}) WriteFileText(dir.File("fonts/") + f, "x");
    std::filesystem::create_directory(dir.File("fonts/sub"));
    // The defaults test expects Deep to be missing from the list, so the font list does not
    // descend into subfolders.
    WriteFileText(dir.File("fonts/sub/Deep.ttf"), "x");
  }
  // SetUp never creates this file; tests that need one write it themselves.
  std::string ConfigFile() const { return dir.File("Config.ini"); }
  std::string Fonts() const { return dir.File("fonts"); }
  TempDir dir;
};

}  // namespace

// The dialog is built over a TIniFile with no file behind it, so every control must show the
// built-in default for its key.
TEST_F(SetupTest, AFreshFileShowsTheDefaults) {
  TIniFile config(ConfigFile());
  TfrmSetup dlg(config, nullptr, Fonts());
  EXPECT_EQ(dlg.windowTitle().toStdString(), "환경설정");
  // The two font files appear without their extensions, whatever the extension's case, while
  // notes.txt and sub/Deep.ttf are left out.
  EXPECT_EQ(Items(dlg.cbxPdfFont), (std::vector<std::string>{"NanumGothic", "NanumMyeongjo"}));
  EXPECT_EQ(Text(dlg.cbxPdfFont), cfg::PdfFont.Default);
  EXPECT_EQ(dlg.edMainFontName->text().toStdString(), "Tahoma");
  EXPECT_EQ(dlg.seMainFontSize->value(), 8);
  EXPECT_EQ(dlg.edFontName->text().toStdString(), "맑은 고딕");
  EXPECT_EQ(dlg.seFontSize->value(), 12);
  EXPECT_EQ(dlg.seTransparent->value(), 170);
  EXPECT_TRUE(dlg.chkDeepLPro->isChecked());
  // Each switch defaults to off; the streamed checkbox text names the one that fails.
  for (QCheckBox* c : {dlg.chkLastRecentFile, dlg.chkRunServer, dlg.chkNoServer, dlg.chkShowTargetText,
                       dlg.chkShowSourceText, dlg.chkImmediateTranslate, dlg.chkTable, dlg.chkGlossary})
    EXPECT_FALSE(c->isChecked()) << c->text().toStdString();
  EXPECT_EQ(dlg.ledDefaultEngine->text().toStdString(), cfg::DefaultEngine.Default);
  EXPECT_EQ(dlg.ledOllamaURL->text().toStdString(), cfg::Ollama.Default);
  // With no models file passed in, the GPT list is exactly the built-in list.
  EXPECT_EQ(Items(dlg.cbxGPTModel), BuiltInGPTModels);
  EXPECT_EQ(Text(dlg.cbxGPTModel), "gpt-5-nano");
  EXPECT_EQ(Text(dlg.cbxGeminiModel), "gemini-2.5-flash");
  EXPECT_EQ(Text(dlg.cbxClaudeModel), "claude-sonnet-4-20250514");
  EXPECT_EQ(Text(dlg.cbxOllamaModel), "gemma3:4b");
  // cbxOllamaModel accepts any typed text, while cbxGPTModel only offers its items.
  EXPECT_TRUE(dlg.cbxOllamaModel->isEditable());
  EXPECT_FALSE(dlg.cbxGPTModel->isEditable());
  // The language combos list 19 languages.
  EXPECT_EQ(dlg.cbxSourceLang->count(), 19);
  EXPECT_EQ(Text(dlg.cbxSourceLang), "영어");
  EXPECT_EQ(Text(dlg.cbxTargetLang), "한국어");
  // Keys are masked.
  for (QLineEdit* e : {dlg.ledDeepLKey, dlg.ledOpenAIKey, dlg.ledGeminiKey, dlg.ledClaudeKey})
    EXPECT_EQ(e->echoMode(), QLineEdit::Password);
  // The dialog opens on its first page.
  EXPECT_EQ(dlg.PageControl1->currentIndex(), 0);
  // Showing the dialog writes nothing.
  EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(SetupTest, CancelLeavesTheFileByteIdentical) {
  // A comment line, spaces around '=', CRLF line ends and a blank line would all change if the
  // file were rewritten, so byte equality after Cancel shows nothing was written.
  const std::string original =
      "; my settings\r\n[General]\r\nFontName = Noto Sans\r\nFontSize=11\r\n\r\n[Tranlation]\r\nOpenAIAPIKey=sk-1\r\n";
  WriteFileText(ConfigFile(), original);
  TIniFile config(ConfigFile());
  TfrmSetup dlg(config, nullptr, Fonts());
  // Spaces around '=' are trimmed when the value is read.
  EXPECT_EQ(dlg.edMainFontName->text().toStdString(), "Noto Sans");
  dlg.edMainFontName->setText("Other");
  dlg.chkNoServer->setChecked(true);
  dlg.ledOpenAIKey->setText("sk-2");
  // Three controls were edited before Cancel; none of the edits may reach the file.
  dlg.btnCancel->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(ReadFileText(ConfigFile()), original);
}

TEST_F(SetupTest, OkWritesExactlyTheDialogsKeys) {
  TIniFile config(ConfigFile());
  {
    TfrmSetup dlg(config, nullptr, Fonts());
    dlg.btnOK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Writing back exactly the values the dialog showed counts as no change, so Changes() reports
    // nothing even though the file is created.
    EXPECT_FALSE(dlg.Changes().Any());  // the defaults written back
  }
  TIniFile written(ConfigFile());
  using V = std::vector<std::string>;
  // Each vector lists one section's keys in file order; a key added to or dropped from the
  // dialog's write shows up as a mismatch here.
  EXPECT_EQ(written.ReadSection("General"), (V{"LastRecentFile", "PdfFont", "FontName", "FontSize", "RunServer"}));
  EXPECT_EQ(written.ReadSection("TransResult"), (V{"FontName", "FontSize", "Transparent"}));
  EXPECT_EQ(written.ReadSection("Translation"),
            (V{"ShowSourceText", "ShowTragetText", "ImmediateTranslate", "DeepLPro", "Glossary", "Table", "NoServer"}));
  // Keys, model names, engine and languages go to the Tranlation section, while the switches in
  // the previous check go to the Translation section.
  EXPECT_EQ(written.ReadSection("Tranlation"),
            (V{"DeepLAPIKey", "OpenAIAPIKey", "OpenAIModel", "DefaultEngine", "Gemini", "GeminiModel", "Claude",
               "ClaudeModel", "Ollama", "OllamaModel", "SourceLang", "TargetLang"}));
  // An empty key field writes an empty key; switches as "1" / "0".
  EXPECT_TRUE(written.ValueExists("Tranlation", "DeepLAPIKey"));
  // The fallback "x" proves that the stored empty value is read, not the default.
  EXPECT_EQ(written.ReadString("Tranlation", "DeepLAPIKey", "x"), "");
  EXPECT_EQ(written.ReadString("Translation", "DeepLPro", ""), "1");
  EXPECT_EQ(written.ReadString("Translation", "NoServer", ""), "0");
  // The spin box default 170 is written as decimal text.
  EXPECT_EQ(written.ReadString("TransResult", "Transparent", ""), "170");
}

// Four edits spread over three sections, each of which must show up in Changes().
TEST_F(SetupTest, OkReportsWhatChanged) {
  TIniFile config(ConfigFile());
  TfrmSetup dlg(config, nullptr, Fonts());
  dlg.seMainFontSize->setValue(12);
  dlg.cbxSourceLang->setCurrentText("일본어");
  dlg.chkNoServer->setChecked(true);
  dlg.ledGeminiKey->setText("g-key");
  dlg.btnOK->click();
  const TSettingsChanges& c = dlg.Changes();
  // The size edit sets MainFont and the source language edit sets Languages; flags whose controls
  // were not touched stay false.
  EXPECT_TRUE(c.MainFont);
  EXPECT_TRUE(c.Languages);
  EXPECT_FALSE(c.ShowSourceText);
  EXPECT_FALSE(c.ResultWindow);
  EXPECT_FALSE(c.PdfFont);
  // Keys come out in plain string order, not in write order: "Tranlation/..." sorts before
  // "Translation/..." because 'l' < 's', although the Translation section is written first.
  EXPECT_EQ(c.Keys, (std::vector<std::string>{"General/FontSize", "Tranlation/Gemini", "Tranlation/SourceLang",
                                               "Translation/NoServer"}));
  // Read goes through the same TIniFile the dialog got, so OK wrote into the caller's object.
  EXPECT_EQ(Read(config, cfg::FontSize), 12);
  EXPECT_EQ(Read(config, cfg::SourceLang), "일본어");
  EXPECT_TRUE(Read(config, cfg::NoServer));
  EXPECT_EQ(Read(config, cfg::Gemini), "g-key");
}

// ChatGPT has two keys, Claude one and Ollama three, and Gemini has no section at all.
TEST_F(SetupTest, ModelsIniReplacesABuiltInListOnlyWithTwoOrMoreKeys) {
  WriteFileText(dir.File("Models.ini"),
                "[ChatGPT]\ngpt-a=\ngpt-b=\n[Claude]\nclaude-only=\n[Ollama]\nm1=\nm2=\nm3=x\n");
  TIniFile config(ConfigFile());
  TIniFile models(dir.File("Models.ini"));
  TfrmSetup dlg(config, &models, Fonts());
  // The stored (default) model is kept as an item of its own.
  EXPECT_EQ(Items(dlg.cbxGPTModel), (std::vector<std::string>{"gpt-a", "gpt-b", "gpt-5-nano"}));
  // A single key is below the two-key minimum and a missing section gives no keys, so both
  // built-in lists stay.
  EXPECT_EQ(Items(dlg.cbxClaudeModel), BuiltInClaudeModels);
  EXPECT_EQ(Items(dlg.cbxGeminiModel), BuiltInGeminiModels);
  // Only key names count (m3=x still lists m3), and unlike the GPT combo no stored-model item is
  // added.
  EXPECT_EQ(Items(dlg.cbxOllamaModel), (std::vector<std::string>{"m1", "m2", "m3"}));

  // ModelList applies the same rule without the dialog; with a null models file it returns the
  // built-in list unchanged.
  EXPECT_EQ(ModelList(&models, "ChatGPT", BuiltInGPTModels), (std::vector<std::string>{"gpt-a", "gpt-b"}));
  EXPECT_EQ(ModelList(&models, "Claude", BuiltInClaudeModels), BuiltInClaudeModels);
  EXPECT_EQ(ModelList(&models, "Gemini", BuiltInGeminiModels), BuiltInGeminiModels);
  EXPECT_EQ(ModelList(nullptr, "ChatGPT", BuiltInGPTModels), BuiltInGPTModels);
}

TEST_F(SetupTest, StoredValuesMissingFromTheListsSurviveOk) {
  TIniFile config(ConfigFile());
  Write(config, cfg::OpenAIModel, "gpt-retired");
  // The stored font has no file in the fonts folder, yet the combo must still show it and write it
  // back.
  Write(config, cfg::PdfFont, "GoNotoCJKCore");  // no such font file
  Write(config, cfg::OllamaModel, "my-model:7b");
  // 100 is above the spin box maximum; the dialog shows 72, so 72 is the upper limit.
  Write(config, cfg::FontSize, 100);             // outside the spin box
  // -5 is below the transparency spin box minimum of 0.
  Write(config, cfg::ResultTransparent, -5);
  // Snapshot taken before the dialog exists, to show later that OK rewrote the limited values.
  const std::string before = ReadFileText(ConfigFile());
  TfrmSetup dlg(config, nullptr, Fonts());
  EXPECT_EQ(Text(dlg.cbxGPTModel), "gpt-retired");
  EXPECT_EQ(Text(dlg.cbxPdfFont), "GoNotoCJKCore");
  EXPECT_EQ(Text(dlg.cbxOllamaModel), "my-model:7b");
  // Out-of-range values are shown clamped to the spin box limits: 100 becomes 72 and -5 becomes 0.
  EXPECT_EQ(dlg.seMainFontSize->value(), 72);
  EXPECT_EQ(dlg.seTransparent->value(), 0);
  dlg.btnOK->click();
  EXPECT_EQ(Read(config, cfg::OpenAIModel), "gpt-retired");
  EXPECT_EQ(Read(config, cfg::PdfFont), "GoNotoCJKCore");
  EXPECT_EQ(Read(config, cfg::OllamaModel), "my-model:7b");
  // Limited values are written back limited.
  EXPECT_EQ(Read(config, cfg::FontSize), 72);
  EXPECT_EQ(Read(config, cfg::ResultTransparent), 0);
  // The file changes only because the two clamped values differ from what was stored.
  EXPECT_NE(ReadFileText(ConfigFile()), before);
}

TEST_F(SetupTest, FontButtonsStartFromTheStoredSettings) {
  TIniFile config(ConfigFile());
  TfrmSetup dlg(config, nullptr, Fonts());
  std::vector<std::pair<std::string, int>> presets;
  // ChooseFont stands in place of the font dialog: it records the family and size it was started
  // with, then answers with a chosen font.
  dlg.ChooseFont = [&](QFont& f) {
    presets.push_back({f.family().toStdString(), f.pointSize()});
    f = QFont("Noto Sans", 14);
    return true;
  };
  // The spin box is moved to 20 before the click, yet the recorded start size stays 10, so the
  // button reads the stored setting and not this control.
  dlg.seFontSize->setValue(20);  // not where the font dialog starts
  // The result window's button is clicked first, so presets[0] is its start font and presets[1] is
  // the main font's.
  dlg.edFontNameButtonClick();
  dlg.edMainFontNameButtonClick();
  ASSERT_EQ(presets.size(), 2u);
  // The result window's font dialog starts at size 10 without a stored size.
  EXPECT_EQ(presets[0], (std::pair<std::string, int>{"맑은 고딕", 10}));
  // The main font dialog starts at the stored default size 8.
  EXPECT_EQ(presets[1].second, 8);
  EXPECT_EQ(dlg.edFontName->text().toStdString(), "Noto Sans");
  // An accepted choice fills both the name field and the size spin box of the button that was
  // clicked.
  EXPECT_EQ(dlg.seFontSize->value(), 14);
  EXPECT_EQ(dlg.edMainFontName->text().toStdString(), "Noto Sans");
  EXPECT_EQ(dlg.seMainFontSize->value(), 14);

  // Cancel in the font dialog changes nothing.
  dlg.ChooseFont = [](QFont&) { return false; };
  // This text must still be there after ChooseFont returns false.
  dlg.edFontName->setText("Kept");
  dlg.edFontNameButtonClick();
  EXPECT_EQ(dlg.edFontName->text().toStdString(), "Kept");
}
