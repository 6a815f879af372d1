// korvo-render: the renderer, which needs no window; its null backend's view reads nothing.
#include "cli/render.h"

int main(int argc, char** argv) { return renderMain(argc, argv); }
