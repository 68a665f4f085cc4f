#include "desktop/lib/run.hpp"

int main() { return vokta::lib::run(); }
