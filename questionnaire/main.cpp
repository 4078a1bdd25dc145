// The membership application; the dialogue is wired in here as it is built.
int main() {
    return 0;
}
