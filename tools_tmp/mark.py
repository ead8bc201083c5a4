import math
BX, BY, BW, BH = 110.537, 168.189, 807.813, 688.579
CX, CY = BX + BW/2, BY + BH/2

def norm(v):
    l = math.hypot(*v); return (v[0]/l, v[1]/l)
def offset_polyline(pts, d):
    # left-hand offset of a polyline by d with miter joins (y down coordinates)
    out = []
    n = len(pts)
    segs = []
    for i in range(n-1):
        dx, dy = norm((pts[i+1][0]-pts[i][0], pts[i+1][1]-pts[i][1]))
        nx, ny = dy, -dx  # left normal in y-down space? choose consistently
        segs.append(((pts[i][0]+nx*d, pts[i][1]+ny*d), (pts[i+1][0]+nx*d, pts[i+1][1]+ny*d)))
    out.append(segs[0][0])
    for i in range(len(segs)-1):
        (p1, p2), (p3, p4) = segs[i], segs[i+1]
        # intersect lines p1p2 and p3p4
        x1,y1=p1;x2,y2=p2;x3,y3=p3;x4,y4=p4
        den=(x1-x2)*(y3-y4)-(y1-y2)*(x3-x4)
        px=((x1*y2-y1*x2)*(x3-x4)-(x1-x2)*(x3*y4-y3*x4))/den
        py=((x1*y2-y1*x2)*(y3-y4)-(y1-y2)*(x3*y4-y3*x4))/den
        out.append((px,py))
    out.append(segs[-1][1])
    return out

def stroke_outline(pts, t):
    """closed outline of a polyline stroke with miter joins and round caps.
    returns list of ('L',pt) / ('A',pt) commands (A = semicircle cap of radius t/2)"""
    left = offset_polyline(pts, t/2)
    right = offset_polyline(pts, -t/2)
    cmds = [('M', left[0])]
    for p in left[1:]: cmds.append(('L', p))
    cmds.append(('A', right[-1]))   # cap at the end
    for p in reversed(right[:-1]): cmds.append(('L', p))
    cmds.append(('A', left[0]))     # cap at the start
    return cmds, left, right

def cap_extents(center, r):
    return [(center[0]+r, center[1]), (center[0]-r, center[1]), (center[0], center[1]+r), (center[0], center[1]-r)]

def bounds_of(pts, t, capped=True):
    cmds, left, right = stroke_outline(pts, t)
    xs=[p[0] for p in left+right]; ys=[p[1] for p in left+right]
    r=t/2
    for c, nb in ((pts[0], pts[1]), (pts[-1], pts[-2])):
        d = norm((c[0]-nb[0], c[1]-nb[1]))
        for ang in range(-90, 91):
            a = math.radians(ang)
            vx = d[0]*math.cos(a)-d[1]*math.sin(a); vy = d[0]*math.sin(a)+d[1]*math.cos(a)
            xs.append(c[0]+vx*r); ys.append(c[1]+vy*r)
    return min(xs), min(ys), max(xs), max(ys)

T = 66.0
# Left bracket "<": arms end at x=ex, tip at x=tx
H = 180.0
def bracket(tipx, endx):
    return [(endx, CY-H), (tipx, CY), (endx, CY+H)]
lb = bracket(0, 175)
b = bounds_of(lb, T)
shift = BX - b[0]
lb = [(x+shift, y) for x,y in lb]
rb = [(2*CX - x, y) for x,y in lb]
# Centre M: stems at CX +/- W, top Y0, valley at CX, VY
W = 112.0
mtop, mbot, vy = 0.0, 470.0, 245.0
m = [(CX-W, mbot), (CX-W, mtop), (CX, vy), (CX+W, mtop), (CX+W, mbot)]
mb = bounds_of(m, T)
m = [(x, y + (BY - mb[1])) for x,y in m]
mb = bounds_of(m, T)
R = 44.0
dot = (CX, BY+BH-R)

def fmt(v): return ('%.3f' % v).rstrip('0').rstrip('.')
def A(x, y): return (10*x, 10*(1024-y))  # to authored space

def path_from(pts):
    cmds, _, _ = stroke_outline(pts, T)
    out=[]
    r = 10*T/2
    for kind, p in cmds:
        X, Y = A(*p)
        if kind == 'M': out.append('M%s %s' % (fmt(X), fmt(Y)))
        elif kind == 'L': out.append('L%s %s' % (fmt(X), fmt(Y)))
        else:
            # outline runs left side forward, cap, right side back: in y-down that is a clockwise... choose sweep so cap bulges outward
            out.append('A%s %s 0 0 %d %s %s' % (fmt(r), fmt(r), SWEEP, fmt(X), fmt(Y)))
    out.append('Z')
    return ''.join(out)

import sys
SWEEP = int(sys.argv[1]) if len(sys.argv)>1 else 0
def circle(c, r):
    X, Y = A(*c); r*=10
    return 'M%s %s A%s %s 0 1 0 %s %s A%s %s 0 1 0 %s %s Z' % (fmt(X-r), fmt(Y), fmt(r), fmt(r), fmt(X+r), fmt(Y), fmt(r), fmt(r), fmt(X-r), fmt(Y))

print('LB', bounds_of(lb, T)); print('RB', bounds_of(rb, T)); print('M', mb); print('dot', dot[1]-R, dot[1]+R)
print('CENTRE=' + path_from(m) + circle(dot, R))
print('LEFT=' + path_from(lb))
print('RIGHT=' + path_from(rb))
