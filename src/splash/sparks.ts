// The spark burst: a small particle system drawn on a canvas, one step per frame.

export interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  life: number;
  size: number;
  decay: number;
}

export const MAX_PARTICLES = 200;
const SLOW = 55;
const FAST = 18;

export function burst(
  existing: Particle[],
  x: number,
  y: number,
  random: () => number = Math.random,
): Particle[] {
  const made: Particle[] = [];
  for (let i = 0; i < SLOW; i++) {
    const a = random() * Math.PI * 2;
    const speed = 1.5 + random() * 7;
    made.push({
      x,
      y,
      vx: Math.cos(a) * speed,
      vy: Math.sin(a) * speed - 1.5,
      life: 1,
      size: 1 + random() * 3.5,
      decay: 0.008 + random() * 0.018,
    });
  }
  for (let i = 0; i < FAST; i++) {
    const a = random() * Math.PI * 2;
    const speed = 5 + random() * 10;
    made.push({
      x,
      y,
      vx: Math.cos(a) * speed,
      vy: Math.sin(a) * speed - 2,
      life: 1,
      size: 0.5 + random() * 1.5,
      decay: 0.025 + random() * 0.035,
    });
  }
  const all = existing.concat(made);
  return all.length > MAX_PARTICLES ? all.slice(all.length - MAX_PARTICLES) : all;
}

// Motion is per frame, not per millisecond.
export function step(particles: Particle[]): Particle[] {
  const alive: Particle[] = [];
  for (const p of particles) {
    p.x += p.vx;
    p.y += p.vy;
    p.vy += 0.06;
    p.vx *= 0.993;
    p.life -= p.decay;
    if (p.life > 0.01) alive.push(p);
  }
  return alive;
}

export type Rgb = readonly [number, number, number];
export const FALLBACK_ACCENT: Rgb = [91, 157, 255];

export function parseColor(text: string | null | undefined): Rgb {
  const value = (text ?? "").trim();
  let m = /^#([0-9a-f]{3})$/i.exec(value);
  if (m) {
    const [r, g, b] = m[1].split("").map((c) => parseInt(c + c, 16));
    return [r, g, b];
  }
  m = /^#([0-9a-f]{6})$/i.exec(value);
  if (m) return [0, 2, 4].map((i) => parseInt(m![1].slice(i, i + 2), 16)) as unknown as Rgb;
  m = /^rgba?\(\s*([\d.]+)\s*[,\s]\s*([\d.]+)\s*[,\s]\s*([\d.]+)/i.exec(value);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3])];
  return FALLBACK_ACCENT;
}

export function draw(ctx: CanvasRenderingContext2D, particles: Particle[], rgb: Rgb, width: number, height: number): void {
  ctx.clearRect(0, 0, width, height);
  const [r, g, b] = rgb;
  for (const p of particles) {
    const radius = p.size * Math.max(p.life, 0.3);
    ctx.fillStyle = `rgba(${r}, ${g}, ${b}, ${p.life})`;
    ctx.beginPath();
    ctx.arc(p.x, p.y, radius, 0, Math.PI * 2);
    ctx.fill();
    // A bloom without a blur filter.
    ctx.fillStyle = `rgba(${r}, ${g}, ${b}, ${p.life * 0.15})`;
    ctx.beginPath();
    ctx.arc(p.x, p.y, radius * 2.8, 0, Math.PI * 2);
    ctx.fill();
  }
}
