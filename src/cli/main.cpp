// korvo-render: the headless renderer. Its view is never looked at, so repaints read nothing.
#include "cli/render.h"
#include "platform/headless/headless.h"

int main(int argc, char** argv) {
    headless().repaintReads = false;
    return renderMain(argc, argv);
}
