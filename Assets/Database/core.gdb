// Quellmoor's core definitions: the tuning entry every other file builds on.

GameSystem
{
    Version "1.025"
}
