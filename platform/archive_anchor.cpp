// Keeps the archive non-empty before the first sources land.
