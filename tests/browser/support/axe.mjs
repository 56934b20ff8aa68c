// axe-core in the page of a headless Chromium: the findings of the given
// impacts, each named with its rule and the first elements it was found on.
import { createRequire } from "node:module";

const axePath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

// tags: null runs every rule (best practices too); else the tags of the rules to run.
export async function axeViolations(page, impacts = ["serious", "critical"], tags = ["wcag2a", "wcag2aa"]) {
  await page.addScriptTag({ path: axePath });
  const result = await page.evaluate((t) =>
    window.axe.run(document, t ? { runOnly: { type: "tag", values: t } } : {}), tags);
  return result.violations
    .filter((v) => impacts.includes(v.impact))
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(" | ")}`);
}
