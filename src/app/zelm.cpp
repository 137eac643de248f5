// Entry point `zelm`. Without arguments it opens the main window; with
// "--encrypt PATH..." or "--decrypt PATH..." (Explorer's 送る menu) it also
// opens the run window for those paths, as a drop on that panel would. While
// a zelm of the same working folder runs, a start hands its paths to that one
// (which opens the run, or only comes to the front) and ends.
#include "start_up.h"

int main(int argc, char** argv)
{
    return zelm::app::runProgram(argc, argv);
}
