// Reads one JSON pair [pattern, path] per line and prints 1 or 0: whether picomatch
// matches the whole path.
import picomatch from "picomatch";
import { createInterface } from "node:readline";

const lines = createInterface({ input: process.stdin });
const out = [];
for await (const line of lines) {
  if (line === "") continue;
  const [pattern, path] = JSON.parse(line);
  out.push(picomatch.isMatch(path, pattern) ? "1" : "0");
}
process.stdout.write(out.join("\n") + "\n");
