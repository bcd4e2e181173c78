#include "cmd/root.hpp"

int main(int argc, char** argv) { return morvath::cmd::Execute(argc, argv); }
