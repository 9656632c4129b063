// Holds the precompiled header every test source reuses; nothing of its own.
