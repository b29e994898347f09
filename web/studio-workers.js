// The studio's side of its workers (studio-worker.js): a request, and a promise of its answer.

export function worker(role) {
  const w = new Worker("studio-worker.js", { name: "lagoon-" + role });
  const waiting = new Map();
  let next = 1;
  w.onmessage = (e) => {
    const answer = e.data;
    const done = waiting.get(answer.id);
    waiting.delete(answer.id);
    if (answer.ok) done.resolve(answer);
    else done.reject(new Error(answer.error));
  };
  return {
    ask(request, transfer = []) {
      const id = next++;
      return new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject });
        w.postMessage({ id, ...request }, transfer);
      });
    },
    end: () => w.terminate(),
  };
}
