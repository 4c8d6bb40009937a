// Our stand-in for Pro/ENGINEER's message program: the toolkit only checks that it is there.
int main()
{
    return 0;
}
