// The start-up benchmark's baseline: a C++ program that does nothing, built as the program is.
int main() { return 0; }
