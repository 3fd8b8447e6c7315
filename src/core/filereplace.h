// Writing a file so that a failure never leaves a broken one. The content
// goes into a temporary file of a unique name beside the target, created
// exclusively (a planted file or link of that name is never followed); it
// is synced and then renamed over the target. A target that is a symbolic
// link is replaced by the new file: the link's own target stays as it was.
// Until the rename, the old file is untouched; a write that fails midway
// (a full disk, a size limit) removes the temporary and leaves the old file.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// A failed step of a replacement; what() is the system's reason.
class EFileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFileReplacement {
 public:
  // The permission bits of a new file: those of the file it replaces when
  // that is a plain file, else 0666 less the process's file mode mask.
  static constexpr int KeepMode = -1;

  // Creates the temporary beside Target; EFileWriteError when it cannot.
  explicit TFileReplacement(std::string target, int mode = KeepMode);
  // Removes the temporary unless Commit succeeded.
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  const std::string& Target() const { return FTarget; }
  // The open temporary, for writers that take a descriptor.
  int Descriptor() const { return FFd; }

  // Appends Size bytes; EFileWriteError on a failed or short write.
  void Write(const void* data, size_t size);
  // Syncs and closes the temporary and renames it over the target.
  void Commit();

 private:
  std::string FTarget;
  std::string FTemp;
  int FFd = -1;
  bool FDone = false;
};

// Replaces Target with Data as above. False when it could not, with the
// reason in Error when given; the old file is then as it was. Never throws.
bool ReplaceFileContents(const std::string& target, std::string_view data, std::string* error = nullptr,
                         int mode = TFileReplacement::KeepMode) noexcept;
