// Where a command's output goes. Writers write to a temporary file beside
// the target, and commit() renames it into place, so an error or Ctrl-C
// leaves no partial file and an old file stays whole until the new one is
// complete. The name "-" means standard output, and a target that exists
// and is not a regular file (a device, a pipe) is written through: it is
// opened at once without waiting (a named pipe nobody reads is refused),
// and the finished file is copied there on commit, every write and the
// close checked.
#pragma once
#include <string>

namespace gh::cli {

class OutputFile {
 public:
  // Creates the temporary file; throws std::runtime_error (one line) when
  // the target's folder cannot be written.
  explicit OutputFile(std::string target);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The path the writer should write.
  const std::string& path() const { return temporary_; }
  const std::string& target() const { return target_; }
  bool to_stdout() const { return target_ == "-"; }
  // What messages call the output: the target, or "standard output".
  std::string display_name() const;
  // Moves the written file into place; throws std::runtime_error.
  void commit();

 private:
  std::string target_, temporary_;
  bool through_ = false;  // the target is written, not replaced
  int through_fd_ = -1;   // then: the target, opened
  bool committed_ = false;
};

// Removes every uncommitted temporary file and exits with 130 on SIGINT
// and SIGTERM. Called once by main.
void remove_temporaries_on_interrupt();

// Used by --output options: the file's extension, lower case, without the
// dot ("" for none); "-" has none.
std::string extension_of(const std::string& path);

}  // namespace gh::cli
