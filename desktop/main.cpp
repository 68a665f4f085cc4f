#include "desktop/shell/lib/run.hpp"

int main() { return vokta::lib::run(); }
