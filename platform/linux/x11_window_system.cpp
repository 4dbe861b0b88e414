// The X11 backend is filled in as the runner services are built.
