// Glowfield.cpp: the scene, its frame loop and its input.
int main(int, char**)
{
    return 0;
}
