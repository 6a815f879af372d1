// korvo-render: the headless renderer.
#include "cli/render.h"

int main(int argc, char** argv) { return renderMain(argc, argv); }
