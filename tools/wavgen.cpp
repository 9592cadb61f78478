// PLACEHOLDER: being written.
int main() { return 0; }
