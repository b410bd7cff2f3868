// Texts a reader must refuse, each with exactly its one-line message.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace gh {

struct Refusal {
  const char* text;
  const char* message;
};

// Reads every case with `read`, which must throw `Error` saying the message.
template <typename Error, typename Read, size_t N>
void expect_refused(const Refusal (&cases)[N], Read read) {
  for (const Refusal& c : cases) {
    try {
      read(std::string(c.text));
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

}  // namespace gh
