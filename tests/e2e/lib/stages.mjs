// A test's stages: each runs in order, leaves a screenshot of the page in the test's
// output folder, and fails with its name (and a screenshot of where it stopped).
import { writeFileSync } from 'node:fs';
import path from 'node:path';

export class Stages {
  constructor(folder) {
    this.folder = folder;
    this.count = 0;
    this.program = null; // the running program whose page is photographed
  }

  async run(name, body) {
    this.count += 1;
    const file = `${String(this.count).padStart(2, '0')}-${name}`;
    try {
      await body();
    } catch (err) {
      await this.screenshot(`${file}-FAILED`);
      err.message = `stage ${name}: ${err.message}`;
      throw err;
    }
    await this.screenshot(file);
  }

  async screenshot(file) {
    if (!this.program) return;
    try {
      writeFileSync(path.join(this.folder, `${file}.png`), await this.program.session.screenshot());
    } catch {
      // the program has ended: nothing to photograph
    }
  }
}
