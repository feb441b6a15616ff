// Walks the demo set-up in headless Chromium as a visitor would: the public
// pages, then the whole purchase road through nginx over https, the stand-in
// checkout and the caught confirmation mail. The browser trusts the demo's CA
// and nothing else, and every page the site sends is held to its content
// security policy: a reported violation fails the walk. Screenshots of every
// page land in the artefact folder. Every process started here is stopped by
// its pid, every wait is bounded.
//
// Environment (set by CTest):
//   MIREL_SOURCE_DIR         the source tree (scripts/run-demo, site/)
//   MIREL_DEMO_BINARY        the built mirel-demo
//   MIREL_BROWSER_DEPS       folder whose node_modules holds playwright-core
//   MIREL_BROWSER_ARTIFACTS  folder for the screenshots
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { accessSync, chmodSync, constants, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

const kDemoStartMs = 150_000;   // the script itself gives the site 120 s
const kDemoStopMs = 30_000;     // the script gives each process 10 s
const kActionMs = 20_000;       // one click, one fill, one expectation
const kNavigationMs = 45_000;   // a page through nginx, the site and maybe the stand-ins
const kKeptOutputBytes = 64 * 1024;
const kBuyer = { name: 'Zoë de Vries', email: 'zoe@example.nl', address: 'Kade 1', postcode: '1011 AB', city: 'Amsterdam' };

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through ctest`);
  return value;
}

const sourceDir = requiredEnv('MIREL_SOURCE_DIR');
const demoBinary = requiredEnv('MIREL_DEMO_BINARY');
const artifacts = requiredEnv('MIREL_BROWSER_ARTIFACTS');
const { chromium } = createRequire(path.join(requiredEnv('MIREL_BROWSER_DEPS'), 'package.json'))('playwright-core');

function findOnPath(program) {
  for (const dir of (process.env.PATH ?? '').split(':')) {
    const candidate = path.join(dir || '.', program);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not in this folder */ }
  }
  throw new Error(`${program} is not on PATH: scripts/install-deps --full installs it`);
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------------------
// The demo: scripts/run-demo, as `make demo` runs it, in a work folder of our own.

const work = mkdtempSync(path.join(tmpdir(), 'mirel-browser-'));
chmodSync(work, 0o755);  // nginx's workers run as another user when the test runs as root
const readyFile = path.join(work, 'ready.json');
let demo = null;          // the run-demo process
let demoOutput = '';      // its last output, for failure messages
let demoExit = null;      // its exit code once it ended
let ready = null;         // the ready file's contents
let browser = null;       // the persistent Chromium context
let shotNumber = 0;

function keepOutput(chunk) {
  demoOutput = (demoOutput + chunk.toString()).slice(-kKeptOutputBytes);
}

async function startDemo() {
  demo = spawn('bash', [path.join(sourceDir, 'scripts/run-demo'), '--binary', demoBinary,
    '--work', path.join(work, 'demo'), '--ready', readyFile], { stdio: ['ignore', 'pipe', 'pipe'] });
  demo.stdout.on('data', keepOutput);
  demo.stderr.on('data', keepOutput);
  demo.on('exit', (code, signal) => { demoExit = code ?? signal; });
  const deadline = Date.now() + kDemoStartMs;
  while (!existsSync(readyFile)) {
    if (demoExit !== null) throw new Error(`scripts/run-demo ended (${demoExit}) before it was ready:\n${demoOutput}`);
    if (Date.now() > deadline) throw new Error(`scripts/run-demo not ready after ${kDemoStartMs} ms:\n${demoOutput}`);
    await sleep(100);
  }
  ready = JSON.parse(readFileSync(readyFile, 'utf8'));
}

// Stops run-demo, which stops its own processes. Only when it has to be killed
// are the processes it started killed here, while their pids are still theirs.
async function stopDemo() {
  if (!demo || demoExit !== null) return;
  demo.kill('SIGTERM');
  const deadline = Date.now() + kDemoStopMs;
  while (demoExit === null && Date.now() < deadline) await sleep(100);
  if (demoExit === null) killDemoHard();
}

function killDemoHard() {
  demo.kill('SIGKILL');
  for (const pid of Object.values(ready?.pids ?? {})) {
    if (alive(pid)) process.kill(pid, 'SIGKILL');
  }
}

// Chromium on Linux trusts the certificate authorities of the NSS database in
// $HOME/.pki/nssdb: a home of its own holds the demo's CA alone.
function homeTrustingDemoCa() {
  const home = mkdtempSync(path.join(work, 'browser-home-'));
  const nssdb = `sql:${path.join(home, '.pki', 'nssdb')}`;
  mkdirSync(path.join(home, '.pki', 'nssdb'), { recursive: true });
  const certutil = findOnPath('certutil');
  execFileSync(certutil, ['-d', nssdb, '-N', '--empty-password']);
  execFileSync(certutil, ['-d', nssdb, '-A', '-t', 'C,,', '-n', 'mirel-demo-ca', '-i', ready.ca]);
  return home;
}

// Content security policy violations of the current walk, from the page's own
// reports and from the browser's console (a refused form target shows there).
let policyViolations = [];

async function watchPolicy(context) {
  await context.exposeBinding('mirelReportViolation', ({ page }, text) => {
    policyViolations.push(`${page.url()}: ${text}`);
  });
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      window.mirelReportViolation(`${e.effectiveDirective} blocked ${e.blockedURI || 'inline'}`);
    });
  });
}

async function startBrowser() {
  const isRoot = process.getuid?.() === 0;
  browser = await chromium.launchPersistentContext(mkdtempSync(path.join(work, 'chromium-profile-')), {
    env: { ...process.env, HOME: homeTrustingDemoCa() },
    executablePath: findOnPath('chromium'),
    headless: true,
    chromiumSandbox: !isRoot,  // without it Playwright passes --no-sandbox, which only root needs
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-proxy-server'],
    viewport: { width: 1280, height: 900 },
    locale: 'nl-NL',
    timeout: kNavigationMs,
  });
  browser.setDefaultTimeout(kActionMs);
  browser.setDefaultNavigationTimeout(kNavigationMs);
  await watchPolicy(browser);
}

before(async () => {
  rmSync(artifacts, { recursive: true, force: true });  // only this run's pictures
  mkdirSync(artifacts, { recursive: true });
  await startDemo();
  await startBrowser();
}, { timeout: kDemoStartMs + kNavigationMs });

after(async () => {
  await browser?.close().catch(() => {});
  await stopDemo();
  rmSync(work, { recursive: true, force: true });
}, { timeout: kDemoStopMs + kNavigationMs });

// Last line of defence when the runner itself is torn down.
process.on('exit', () => {
  if (demo && demoExit === null) killDemoHard();
});

// ---------------------------------------------------------------------------
// Helpers for the walks.

const site = (route) => new URL(route, ready.site).href;

async function shoot(page, name) {
  shotNumber += 1;
  const file = path.join(artifacts, `${String(shotNumber).padStart(2, '0')}-${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

// Runs one walk on a fresh page; on failure saves what the page showed and adds
// the demo's output to the message.
async function walk(name, body) {
  const page = await browser.newPage();
  policyViolations = [];
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) policyViolations.push(`${page.url()}: ${message.text()}`);
  });
  try {
    await body(page);
    assert.deepEqual(policyViolations, [], 'content security policy violations');
  } catch (error) {
    const shot = await shoot(page, `FAILED-${name}`).catch(() => '(no screenshot)');
    error.message += `\n  page: ${page.url()}\n  screenshot: ${shot}\n  demo output (last lines):\n${demoOutput.split('\n').slice(-40).join('\n')}`;
    throw error;
  } finally {
    await page.close();
  }
}

async function visit(page, route, expectedStatus = 200) {
  const response = await page.goto(site(route));
  assert.ok(response, `no answer for ${route}`);
  assert.equal(response.status(), expectedStatus, `status of ${route}`);
  return response;
}

const texts = (locator) => locator.evaluateAll((nodes) => nodes.map((n) => n.textContent.trim()));

// ---------------------------------------------------------------------------
// The public pages.

test('the site is served over https and its policy lets a JSON-LD data block be', { timeout: 60_000 }, () => walk('policy', async (page) => {
  assert.match(ready.site, /^https:\/\//);
  const response = await visit(page, '/');
  assert.equal(new URL(response.url()).protocol, 'https:');
  const policy = response.headers()['content-security-policy'];
  assert.match(policy, /script-src 'self'/);
  assert.doesNotMatch(policy, /script-src[^;]*'unsafe-inline'/);
  // A page of the site's own origin under the site's own headers, with a data
  // block as structured data is written (the policy must let it be) and an
  // inline script (the policy must keep it from running, and say so).
  const probe = site('/policy-probe');
  await page.route(probe, async (route) => {
    await route.fulfill({
      status: 200,
      headers: { 'content-security-policy': policy, 'content-type': 'text/html; charset=utf-8' },
      body: '<!DOCTYPE html><title>probe</title><script type="application/ld+json">{"@context":"https://schema.org","@type":"MusicEvent","name":"Sola Mira!"}</script>'
        + '<script>document.title = "ran";</script>',
    });
  });
  await page.goto(probe);
  const data = await page.locator('script[type="application/ld+json"]').textContent();
  assert.equal(JSON.parse(data).name, 'Sola Mira!');
  assert.equal(await page.title(), 'probe', 'an inline script ran');
  for (let waited = 0; policyViolations.length === 0 && waited < kActionMs; waited += 100) await sleep(100);
  assert.ok(policyViolations.length > 0 && policyViolations.every((v) => /script-src/.test(v)),
    `violations reported: ${JSON.stringify(policyViolations)}`);
  policyViolations = [];
}));

test('home page lists the coming shows grouped by month', { timeout: 60_000 }, () => walk('home', async (page) => {
  await visit(page, '/');
  assert.match(await page.title(), /Mirel Dassveld/);
  const months = await texts(page.locator('#sola-mira .month h3'));
  assert.ok(months.length >= 2, `month headings: ${JSON.stringify(months)}`);
  assert.equal(new Set(months).size, months.length, `a month appears twice: ${JSON.stringify(months)}`);
  // The example tour starts in September 2035; the shows come in date order.
  assert.match(months[0], /september 2035/i);
  for (const month of await page.locator('#sola-mira .month').all()) {
    assert.ok(await month.locator('.show').count() >= 1, `a month without shows: ${await month.textContent()}`);
  }
  await assertTicketLinks(page);
  await shoot(page, 'home');
}));

async function assertTicketLinks(page) {
  const links = await page.locator('#sola-mira .show a.btn').evaluateAll((as) => as.map((a) => a.href));
  assert.ok(links.length > 0, 'no ticket links');
  for (const link of links) assert.match(link, /^https:\/\//, `ticket link ${link}`);
  // A sold-out show offers no tickets, it says so.
  const soldOut = page.locator('#sola-mira .show.is-soldout');
  assert.ok(await soldOut.count() > 0, 'the example tour has sold-out shows');
  for (const show of await soldOut.all()) {
    assert.equal(await show.locator('a.btn').count(), 0, `tickets offered for a sold-out show: ${await show.innerText()}`);
    assert.equal((await show.locator('.soldout').innerText()).trim(), 'Uitverkocht');
  }
  // Every show goes into a calendar from its own row.
  const shows = await page.locator('#sola-mira .show').count();
  const calendarLinks = page.locator('#sola-mira .show a', { hasText: 'In je agenda' });
  assert.equal(await calendarLinks.count(), shows, 'a show without its "In je agenda" link');
  // Fetched by the page itself, which trusts the demo's certificate.
  const answer = await page.evaluate(async (href) => {
    const response = await fetch(href);
    return { status: response.status, type: response.headers.get('content-type'), text: await response.text() };
  }, await calendarLinks.first().getAttribute('href'));
  assert.equal(answer.status, 200);
  assert.match(answer.type, /^text\/calendar/);
  assert.match(answer.text, /^BEGIN:VCALENDAR\r\n/);
}

test('album list leads to a song page with its lyrics', { timeout: 60_000 }, () => walk('song', async (page) => {
  await visit(page, '/albums');
  assert.equal(await page.locator('.album').count(), 3, 'albums on the list');
  const songLink = page.locator('.album .tracks a').first();
  const songTitle = (await songLink.locator('span').last().textContent()).trim();
  await shoot(page, 'albums');
  await songLink.click();
  await page.waitForLoadState('load');
  assert.match(new URL(page.url()).pathname, /^\/albums\/[^/]+\/[^/]+$/);
  assert.equal((await page.locator('h1').textContent()).trim(), songTitle);
  assert.ok(await page.locator('.lyrics .stanza').count() >= 1, 'no stanzas on the song page');
  assert.equal(await page.locator('.tracks [aria-current="page"]').count(), 1, 'current song not marked');
  await shoot(page, 'song');
}));

// An address no route knows and a song the album lacks both get the not-found
// page under status 404.
test('unknown addresses show the not-found page', { timeout: 60_000 }, () => walk('404', async (page) => {
  for (const [route, status] of [['/bestaat-niet', 404], ['/albums/sola-mira/bestaat-niet', 404]]) {
    await visit(page, route, status);
    assert.equal((await page.locator('h1').textContent()).trim(), 'Pagina niet gevonden', `page for ${route}`);
    await page.locator('a[href="/"]').filter({ hasText: 'homepage' }).waitFor();
  }
  await shoot(page, 'not-found');
}));

// ---------------------------------------------------------------------------
// The purchase road.

async function fillBuyer(page, buyer) {
  for (const [field, value] of Object.entries(buyer)) await page.fill(`input[name="${field}"]`, value);
}

async function submitWithoutBrowserChecks(page, buttonText) {
  // The form marks every field required; the site's own refusal is what is tested here.
  await page.locator('form[action="/preorder"]').evaluate((form) => { form.noValidate = true; });
  await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: buttonText }).click()]);
}

async function clickAndWaitFor(page, buttonName, urlTest) {
  await Promise.all([page.waitForURL(urlTest), page.getByRole('button', { name: buttonName, exact: true }).click()]);
}

async function orderTwoCopies(page) {
  await visit(page, '/preorder');
  const cover = page.locator('.product-image img');
  await cover.waitFor();
  assert.ok(await cover.evaluate((img) => img.complete && img.naturalWidth > 0), 'cover image from /static/ did not load');
  await shoot(page, 'preorder');
  await page.fill('#aantal', '2');
  await Promise.all([page.waitForURL(site('/preorder/bestellen')), page.getByRole('button', { name: 'Bestellen' }).click()]);
  const summary = await page.locator('table.summary').innerText();
  assert.match(summary, /2 × Sola Mira! \(cd\)/);
  assert.match(summary, /€\s30,00/);
  assert.match(summary, /€\s2,50/);
  assert.match(summary, /Totaal\s+€\s32,50/);
}

test('purchase road: summary, refusal, checkout, pending page, thank-you page and mail', { timeout: 120_000 }, () => walk('purchase', async (page) => {
  await orderTwoCopies(page);
  await shoot(page, 'summary');

  // Without a town the order is refused: the count and everything typed kept, the town marked.
  await fillBuyer(page, { ...kBuyer, city: '' });
  await submitWithoutBrowserChecks(page, 'Afrekenen met iDEAL');
  assert.equal((await page.locator('.alert').textContent()).trim(), 'Alle velden zijn verplicht');
  assert.equal(await page.locator('input[name="product_count"]').inputValue(), '2');
  await assertRefusal(page, 'city', 'Vul je woonplaats in.', { ...kBuyer, city: '' });
  await shoot(page, 'summary-error');

  // An address the mail could not be sent to is refused before anything is stored.
  await fillBuyer(page, { ...kBuyer, email: 'zoe@' });
  await submitWithoutBrowserChecks(page, 'Afrekenen met iDEAL');
  await assertRefusal(page, 'email', /naam@voorbeeld\.nl/, { ...kBuyer, email: 'zoe@' });
  await page.setViewportSize({ width: 390, height: 844 });
  await shoot(page, 'summary-error-phone');
  await page.setViewportSize({ width: 1280, height: 900 });

  // A complete order goes to the checkout with the total.
  await fillBuyer(page, kBuyer);
  await clickAndWaitFor(page, 'Afrekenen met iDEAL', (url) => url.href.startsWith(ready['stand-ins'].checkout));
  assert.equal((await page.locator('.amount').textContent()).trim(), '€ 32,50');
  await shoot(page, 'checkout');

  // Cancelled at the checkout: the pending page offers another attempt.
  await clickAndWaitFor(page, 'Annuleren', /\/preorder\/pending\/[0-9a-f-]{36}$/);
  const pendingUrl = page.url();
  assert.equal((await page.locator('.status').textContent()).trim(), 'Geannuleerd');
  assert.match(await page.locator('main').innerText(), /€\s32,50/);
  await shoot(page, 'pending');

  // The second attempt is paid: the buyer ends on the thank-you page.
  await clickAndWaitFor(page, 'Opnieuw betalen', (url) => url.href.startsWith(ready['stand-ins'].checkout));
  await clickAndWaitFor(page, 'Betalen', site('/preorder/bedankt'));
  await page.locator('h1').waitFor();
  await shoot(page, 'thank-you');

  // Coming back to the order's own address now leads to the thank-you page too.
  await page.goto(pendingUrl);
  assert.equal(page.url(), site('/preorder/bedankt'));

  await assertConfirmationMail(page);
}));

// The refused field is marked with its message beside it, and no other; every value is kept.
async function assertRefusal(page, field, message, typed) {
  for (const [name, value] of Object.entries(typed)) {
    const input = page.locator(`input[name="${name}"]`);
    assert.equal(await input.inputValue(), value, `value of ${name} kept`);
    assert.equal(await input.getAttribute('aria-invalid'), name === field ? 'true' : null, `${name} marked`);
  }
  const described = await page.locator(`input[name="${field}"]`).getAttribute('aria-describedby');
  const error = page.locator(`#${described.split(' ')[0]}`);
  assert.match((await error.textContent()).trim(), message instanceof RegExp ? message : new RegExp(`^${message}$`));
  assert.ok(await error.isVisible(), 'the message beside the field is shown');
}

test('payment provider down: the shop shows a page whose retry leads to the checkout', { timeout: 120_000 }, () => walk('provider-down', async (page) => {
  await page.goto(new URL('storing', ready['stand-ins'].checkout).href);
  await page.getByRole('button', { name: 'Volgende betaling laten mislukken' }).click();
  await page.locator('#state', { hasText: 'mislukt' }).waitFor();
  await orderTwoCopies(page);
  await fillBuyer(page, kBuyer);
  const [response] = await Promise.all([
    page.waitForResponse((r) => r.request().method() === 'POST' && new URL(r.url()).pathname === '/preorder'),
    page.getByRole('button', { name: 'Afrekenen met iDEAL', exact: true }).click(),
  ]);
  assert.equal(response.status(), 500);
  await page.waitForLoadState('load');
  assert.equal((await page.locator('h1').textContent()).trim(), 'Het betalen kon niet beginnen');
  assert.match(await page.locator('main').innerText(), /Bestelnummer: [0-9a-f-]{36}/);
  await shoot(page, 'payment-failed');
  await clickAndWaitFor(page, 'Opnieuw proberen te betalen', (url) => url.href.startsWith(ready['stand-ins'].checkout));
  assert.equal((await page.locator('.amount').textContent()).trim(), '€ 32,50');
}));

// WCAG 1.4.11: borders of form controls and the focus ring at least 3:1 against
// what is next to them, computed from the page's own styles.
test('form controls and their focus ring stand out at least 3:1', { timeout: 60_000 }, () => walk('contrast', async (page) => {
  await orderTwoCopies(page);
  const controls = await page.locator('form[action="/preorder"] input:not([type="hidden"]), form[action="/preorder"] button').all();
  assert.ok(controls.length >= 6, `controls found: ${controls.length}`);
  for (const control of controls) {
    await control.focus();
    const report = await control.evaluate(contrastReport);
    const name = report.name;
    assert.ok(report.border >= 3, `${name}: border ${report.borderColor} on ${report.around} is ${report.border.toFixed(2)}:1`);
    assert.ok(report.ring >= 3, `${name}: focus ring ${report.ringColor} on ${report.around} is ${report.ring.toFixed(2)}:1`);
  }
}));

// Runs in the page: the contrast of the element's border (against the colour
// around it and its own fill) and of its outline (against the colour around it).
function contrastReport(element) {
  const parse = (text) => {
    const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
    return { r, g, b, a };
  };
  const luminance = ({ r, g, b }) => {
    const linear = (c) => { const s = c / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const contrast = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };
  const backgroundAround = (node) => {
    for (let n = node.parentElement; n; n = n.parentElement) {
      const colour = parse(getComputedStyle(n).backgroundColor);
      if (colour.a > 0) return colour;
    }
    return { r: 255, g: 255, b: 255, a: 1 };
  };
  const style = getComputedStyle(element);
  const around = backgroundAround(element);
  const fill = parse(style.backgroundColor);
  const border = parse(style.borderTopColor);
  const ring = parse(style.outlineColor);
  const borderAgainst = [around, ...(fill.a > 0 ? [fill] : [])];
  return {
    name: element.name || element.textContent.trim(),
    borderColor: style.borderTopColor,
    ringColor: style.outlineStyle === 'none' ? 'none' : style.outlineColor,
    around: `rgb(${around.r}, ${around.g}, ${around.b})`,
    // A filled control whose fill stands out from its surroundings needs no border of its own.
    border: Math.max(Math.min(...borderAgainst.map((c) => contrast(border, c))), fill.a > 0 ? contrast(fill, around) : 0),
    ring: style.outlineStyle === 'none' ? 0 : contrast(ring, around),
  };
}

async function assertConfirmationMail(page) {
  await page.goto(ready['stand-ins'].mails);
  const rows = page.locator('tr.mail');
  assert.equal(await rows.count(), 1, 'mails caught: exactly one confirmation');
  const row = await rows.first().innerText();
  assert.match(row, /zoe@example\.nl/);
  assert.match(row, /admin@example\.org/, 'the blind copy to the administrator');
  assert.match(row, /Mirel Dassveld bestelling \| Mirel speelt kambrel/);
  await rows.first().locator('a').click();
  await page.locator('#recipients').waitFor();
  const body = page.frameLocator('iframe').locator('body');
  await body.waitFor();
  assert.match(await body.innerText(), /Zoë de Vries/);
  await shoot(page, 'mail');
}
