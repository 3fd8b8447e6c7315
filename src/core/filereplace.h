// Writing a file so that a failure never leaves a broken one. The content
// goes into a temporary file of a unique name beside the target, created
// exclusively (a planted file or link of that name is never followed); it
// is synced and then renamed over the target. A target that is a symbolic
// link is replaced by the new file: the link's own target stays as it was.
// Until the rename, the old file is untouched; a write that fails midway
// (a full disk, a size limit) removes the temporary and leaves the old file.
// A replaced file keeps its owner and group where the system allows (the
// superuser may give it back to its owner; anyone may keep a group of their
// own), and its permission bits where the file system keeps any.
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
  // that is a plain file, else 0666 less the process's file mode mask. A
  // file system that keeps no bits (FAT, exFAT, some network mounts)
  // refuses to set them; the file is written all the same.
  static constexpr int KeepMode = -1;

  // Creates the temporary beside Target; EFileWriteError when it cannot,
  // and then nothing is left behind.
  explicit TFileReplacement(std::string target, int mode = KeepMode);
  // Removes the temporary unless Commit succeeded.
  ~TFileReplacement() = default;
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  const std::string& Target() const { return FTarget; }
  // The open temporary, for writers that take a descriptor.
  int Descriptor() const { return FTemp.Fd; }

  // Appends Size bytes; EFileWriteError on a failed or short write.
  void Write(const void* data, size_t size);
  // Syncs and closes the temporary and renames it over the target.
  void Commit();

 private:
  // The temporary file: closed, and removed unless it became the target, on
  // every way out, also when the constructor fails after creating it.
  struct TTemp {
    std::string Name;
    int Fd = -1;
    bool Kept = false;
    TTemp() = default;
    TTemp(const TTemp&) = delete;
    TTemp& operator=(const TTemp&) = delete;
    ~TTemp();
  };

  std::string FTarget;
  TTemp FTemp;
};

// Gives the open file Fd the owner and group of the plain file Like, as far
// as the system lets this process (as a replacement does); nothing when
// Like is no plain file.
void KeepOwnerOf(int fd, const std::string& like) noexcept;

// Replaces Target with Data as above. False when it could not, with the
// reason in Error when given; the old file is then as it was. Never throws.
bool ReplaceFileContents(const std::string& target, std::string_view data, std::string* error = nullptr,
                         int mode = TFileReplacement::KeepMode) noexcept;
