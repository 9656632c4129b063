// Holds the precompiled header every benchmark source reuses; nothing of its own.
