// Entry point `zelm`. Without arguments it opens the main window; with
// "--encrypt PATH..." or "--decrypt PATH..." (Explorer's 送る menu) it also
// opens the run window for those paths, as a drop on that panel would.
#include "start_up.h"

int main(int argc, char** argv)
{
    return zelm::app::runProgram(argc, argv);
}
