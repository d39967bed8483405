// Names of this subsystem are registered by the file that implements them, each with its own
// rt::SurfaceRegistrar (see rt/registry.h).
