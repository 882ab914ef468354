// The object the tests' shared precompiled header is built with; it holds no code.
