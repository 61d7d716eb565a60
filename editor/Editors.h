#pragma once
// The two editors joined to the program: created after the interface has
// read its menus, hooked into the client's input chain and the graphics
// frame, and taken down before the interface.

namespace editors {

void startUp();
void shutDown();

}  // namespace editors
