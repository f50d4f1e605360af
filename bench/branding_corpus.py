"""Writes a Grafana-shaped web tree for bench/branding.sh: about a hundred minified bundles
(at least 50 MB in all, mostly one long line each), a few holding the texts the branding
step edits, plus the start page and the image directory.

Usage: branding_corpus.py DIR
"""
import random
import sys
from pathlib import Path

FOOTER = [
    '{target:"_blank",id:"documentation",text:(0,s.t)("nav.help/documentation","Documentation"),'
    'icon:"document-info",url:"https://grafana.com/docs/grafana/latest/?utm_source=grafana_footer"}',
    '{target:"_blank",id:"support",text:(0,s.t)("nav.help/support","Support"),icon:"question-circle",'
    'url:"https://grafana.com/products/enterprise/?utm_source=grafana_footer"}',
    '{target:"_blank",id:"community",text:(0,s.t)("nav.help/community","Community"),icon:"comments-alt",'
    'url:"https://community.grafana.com/?utm_source=grafana_footer"}',
]
VERSION_LINKS = (
    'function v(){const t=[];t.push({target:"_blank",id:"license",text:`${m.edition}${g}`,url:c.licenseUrl});'
    't.push({target:"_blank",id:"version",text:`v${m.version} (${m.commit})`,'
    'url:y?"https://github.com/grafana/grafana/blob/main/CHANGELOG.md":void 0});'
    'h&&t.push({target:"_blank",id:"updateVersion",text:"New version available!",icon:"download-alt",'
    'url:"https://grafana.com/grafana/download?utm_source=grafana_footer"});return t}'
)
# Texts that look like the targets to a quick search but are not them.
NEAR_MISSES = [
    '{target:"_blank",rel:"noopener noreferrer",href:e.url}',
    '{target:"_self",href:e.url}',
    'title:"Grafana"',
    'AppTitle=e.title',
    '"Welcome to "+n',
    'text:(0,s.t)("nav.help/keyboard-shortcuts","Keyboard shortcuts")',
]


def fragments(rng, count):
    alpha = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"

    def ident():
        return "".join(rng.choice(alpha) for _ in range(rng.randint(1, 3)))

    shapes = [
        lambda: f'{ident()}.{ident()}=function({ident()},{ident()}){{return {ident()}({ident()},{rng.randint(0, 99999)})}};',
        lambda: f'const {ident()}={{{ident()}:"{ident()}-{ident()}",{ident()}:{rng.randint(0, 999)},{ident()}:!0}};',
        lambda: f'{ident()}.createElement({ident()}.{ident()},{{className:"css-{rng.randrange(16**6):06x}",children:[{ident()},{ident()}]}}),',
        lambda: f'if({ident()}&&{ident()}.{ident()}==="{ident()}")throw new Error("{ident()} {ident()} {ident()}");',
        lambda: f'{ident()}:(0,{ident()}.t)("{ident()}.{ident()}/{ident()}","{ident()} {ident()}"),',
        lambda: rng.choice(NEAR_MISSES) + ",",
    ]
    weights = [5, 5, 5, 5, 5, 1]
    return [rng.choices(shapes, weights)[0]() for _ in range(count)]


def bundle(rng, pool, size):
    parts, total = [], 0
    while total < size:
        chunk = rng.choices(pool, k=256)
        parts.extend(chunk)
        total += sum(len(c) for c in chunk)
    return "".join(parts)[:size]


def main():
    root = Path(sys.argv[1])
    build = root / "public" / "build"
    build.mkdir(parents=True)
    (root / "public" / "views").mkdir(parents=True)
    (root / "public" / "img").mkdir(parents=True)
    rng = random.Random(1860)
    pool = fragments(rng, 4000)
    # A few large application bundles and many chunks, as a Grafana release ships them.
    sizes = [6_000_000, 5_000_000, 4_000_000] + [rng.randint(150_000, 600_000) for _ in range(97)]
    specials = {
        0: f'{bundle(rng, pool, 2_000_000)};e.AppTitle="Grafana";{bundle(rng, pool, 100_000)}'
           f'getFooterLinks=()=>[{",".join(FOOTER)}];{VERSION_LINKS}',
        41: f'h1:"Welcome to Grafana",{bundle(rng, pool, 10_000)}"Welcome to Grafana"',
        77: f'n.AppTitle="Grafana",{bundle(rng, pool, 10_000)}',
        # Every marker of the step, but none of the texts it replaces.
        90: '{target:"_blank",id:"search",text:(0,s.t)("nav.search","Search")}',
    }
    total, largest = 0, 0
    for i, size in enumerate(sizes):
        text = bundle(rng, pool, size)
        if i in specials:
            cut = len(text) // 2
            text = text[:cut] + specials[i] + text[cut:]
        text += f"\n//# sourceMappingURL={i}.js.map"
        name = f"{i:03d}.{rng.randrange(16**8):08x}.js"
        (build / name).write_text(text)
        total += len(text)
        largest = max(largest, len(text))
    (root / "public" / "views" / "index.html").write_text(
        '<!DOCTYPE html><html><body><div class="preloader"><div class="preloader__text">Loading Grafana</div>'
        "</div></body></html>\n")
    print(f"{len(sizes)} bundles, {total / 1e6:.1f} MB, largest {largest / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
