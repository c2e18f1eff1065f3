// The main module of the workers whose `.wasm` is missing or damaged: it
// imports the bundle itself and answers with how that went, since a failed
// static import would stop the worker before it could answer.
export default {
  async fetch() {
    try {
      const { default: app } = await import('./app.js');
      return Response.json({ loaded: typeof app.fetch });
    } catch (error) {
      return Response.json({ name: error.name, code: error.code, message: error.message });
    }
  },
};
