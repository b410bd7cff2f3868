// The one error type of the renderer: what() is a single line.
#pragma once
#include <stdexcept>

namespace gh::render {

struct RenderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace gh::render
