// The main module of the workers whose `.wasm` is missing or damaged: it
// imports the bundle itself and answers with how that went, since a failed
// static import would stop the worker before it could answer. Once the
// import has gone well, a request for a route of the bundle goes to it.
export default {
  async fetch(request) {
    let app;
    try {
      app = (await import('./app.js')).default;
    } catch (error) {
      return Response.json({ name: error.name, code: error.code, message: error.message });
    }
    if (new URL(request.url).pathname !== '/') return app.fetch(request);
    return Response.json({ loaded: typeof app.fetch });
  },
};
