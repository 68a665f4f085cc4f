// Host of the programs' shared precompiled header; it has no code of its own.
int main() { return 0; }
