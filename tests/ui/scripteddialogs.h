// A dialog interface for tests: answers come from a script, and every
// message, question and opened address is recorded.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/dialogs.h"

// Constructing one installs it as the global dialog interface through SetDialogs and destroying it
// sets that interface to null, so it has to outlive the code under test.
class TScriptedDialogs : public TDialogs {
 public:
  struct Message {
    TMsgKind Kind;
    std::string Text;
    std::string Caption;
  };
  struct Query {
    std::string Caption;
    std::string Prompt;
    std::string Preset;
  };

  // Answers in order; a missing answer means Cancel (or No).
  std::deque<std::optional<std::string>> InputAnswers;
  // Consumed only by Confirmation messages; when it is empty the answer is No.
  std::deque<TModalResult> ConfirmAnswers;
  std::deque<std::optional<std::string>> FileAnswers;

  std::vector<Message> Messages;
  std::vector<Query> Queries;
  std::vector<TFileDialogOptions> FileDialogs;
  std::vector<std::string> Opened;

  TScriptedDialogs() { SetDialogs(this); }
  ~TScriptedDialogs() override { SetDialogs(nullptr); }

  // Every message is recorded; kinds other than Confirmation answer OK without touching
  // ConfirmAnswers.
  TModalResult MessageBox(TMsgKind kind, const std::string& text, const std::string& caption) override {
    Messages.push_back({kind, text, caption});
    if (kind != TMsgKind::Confirmation) return TModalResult::OK;
    if (ConfirmAnswers.empty()) return TModalResult::No;
    TModalResult r = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return r;
  }
  // The preset text is recorded before any answer overwrites it; an empty script or a nullopt
  // entry both cancel and leave text unchanged.
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& text) override {
    Queries.push_back({caption, prompt, text});
    if (InputAnswers.empty()) return false;
    std::optional<std::string> a = InputAnswers.front();
    InputAnswers.pop_front();
    if (!a) return false;
    text = *a;
    return true;
  }
  bool OpenFileName(const TFileDialogOptions& o, std::string& fileName) override {
    FileDialogs.push_back(o);
    return NextFile(fileName);
  }
  // One answer yields at most a single file name.
  bool OpenFileNames(const TFileDialogOptions& o, std::vector<std::string>& fileNames) override {
    FileDialogs.push_back(o);
    std::string f;
    if (!NextFile(f)) return false;
    fileNames = {f};
    return true;
  }
  bool SaveFileName(const TFileDialogOptions& o, std::string& fileName) override {
    FileDialogs.push_back(o);
    return NextFile(fileName);
  }
  // Records the file or address; fails when OpenFails is set.
  void DesktopOpen(const std::string& fileOrUrl, std::function<void()> failed) override {
    Opened.push_back(fileOrUrl);
    // The callback runs at once, so it must be callable whenever OpenFails is set.
    if (OpenFails) failed();
  }
  bool OpenFails = false;

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const Message& m : Messages) out.push_back(m.Text);
    return out;
  }

 private:
  // Shared by the three file dialogs: each call consumes one answer, and nullopt cancels without
  // changing fileName.
  bool NextFile(std::string& fileName) {
    if (FileAnswers.empty()) return false;
    std::optional<std::string> a = FileAnswers.front();
    FileAnswers.pop_front();
    if (!a) return false;
    fileName = *a;
    return true;
  }
};
