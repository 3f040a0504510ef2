#include "app/desktop/renderer.h"

namespace app {

struct Renderer::State {};

Renderer::Renderer() = default;
Renderer::~Renderer() = default;
bool Renderer::init(std::string&) { return true; }
void Renderer::renderWorld(int, int) {}
void Renderer::drawOverlay(int, int) {}
void Renderer::shutdown() {}

}  // namespace app
