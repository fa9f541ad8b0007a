#pragma once
// Qt's own messages pass to the handler that was in place, but for the one
// notice that says nothing the operator could act on.

// Installed before the application is made (its platform is where the
// notice comes from); the handler in place until then gets every other
// message.
void InstallQtMessageFilter();
