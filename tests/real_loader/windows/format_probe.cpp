// Runs format cases (format_cases.h) against the system's msvcrt _snprintf
// and user32 wsprintfA, found by name as a module's imports are bound.
// Built for 32-bit and for 64-bit Windows: both builds of Wine's msvcrt and
// user32 come from the same source, so the 64-bit probe answers for the
// formatting itself where a 32-bit process cannot run.
//
//   format_probe.exe CASES OUTPUT
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/real_loader/format_cases.h"

namespace {

using namespace real_loader;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "format_probe: %s\n", message.c_str());
  std::fflush(stderr);
  ExitProcess(2);
}

std::string windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

using SnprintfFn = int(__cdecl*)(char*, size_t, const char*, ...);
using WsprintfFn = int(__cdecl*)(char*, const char*, ...);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) die("usage: format_probe.exe CASES OUTPUT");
  auto snprintf_fn = reinterpret_cast<SnprintfFn>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("msvcrt.dll"), "_snprintf")));
  auto wsprintf_fn = reinterpret_cast<WsprintfFn>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("user32.dll"), "wsprintfA")));
  if (snprintf_fn == nullptr || wsprintf_fn == nullptr) die("no msvcrt _snprintf or user32 wsprintfA");
  std::ifstream in(windows_path(argv[1]), std::ios::binary);
  if (!in) die(std::string("cannot read ") + argv[1]);
  std::string line, out;
  std::vector<char> buffer(format_buffer_size);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    FormatCase c;
    try {
      c = parse_format_case(line);
    } catch (const std::exception& e) {
      die(e.what());
    }
    if (c.kind != 'w' && c.count >= format_buffer_size) die("format case count too large");
    std::memset(buffer.data(), format_fill_byte, buffer.size());
    int result = 0;
    size_t shown = 0;
    if (c.kind == 'f') {
      double v;
      std::memcpy(&v, &c.value, sizeof v);
      result = snprintf_fn(buffer.data(), c.count, c.format.c_str(), v);
      shown = c.count + 1;
    } else if (c.kind == 'i') {
      result = snprintf_fn(buffer.data(), c.count, c.format.c_str(), int32_t(uint32_t(c.value)));
      shown = c.count + 1;
    } else {
      result = wsprintf_fn(buffer.data(), c.format.c_str(), int32_t(uint32_t(c.value)));
      while (shown < buffer.size() && buffer[shown] != 0) ++shown;
      if (shown < buffer.size()) ++shown;
    }
    out += hex32_text(uint32_t(result)) + " " + bytes_hex(std::string(buffer.data(), shown)) + "\n";
  }
  std::FILE* f = std::fopen(windows_path(argv[2]).c_str(), "wb");
  if (f == nullptr) die(std::string("cannot write ") + argv[2]);
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return 0;
}
