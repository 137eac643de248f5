// Entry point `zelm`. The program takes no arguments: any given are ignored.
#include "p_zelm.h"

int main(int, char**)
{
    return zelm::app::main_zelm();
}
