#pragma once

namespace shell {
class Application;
}

// The game's start-up after the application object: the title and the eight windows in
// their order; the level choice window shows itself as soon as it exists.
void CreateForms(shell::Application& application);
