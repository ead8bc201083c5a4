import math, sys
BX, BY, BW, BH = 110.537, 168.189, 807.813, 688.579
CX, CY = BX + BW/2, BY + BH/2
def norm(v):
    l = math.hypot(*v); return (v[0]/l, v[1]/l)
def sub(a,b): return (a[0]-b[0], a[1]-b[1])
def add(a,b): return (a[0]+b[0], a[1]+b[1])
def mul(a,k): return (a[0]*k, a[1]*k)
def cross(a,b): return a[0]*b[1]-a[1]*b[0]
def A(p): return (10*p[0], 10*(1024-p[1]))

def side(pts, r, sign):
    """offset one side (sign=+1 left normal, -1 right) with round outer joins; returns list of ('L',p) or ('A',p,center,mid)"""
    n=len(pts); out=[]
    dirs=[norm(sub(pts[i+1],pts[i])) for i in range(n-1)]
    nor=[ (d[1]*sign, -d[0]*sign) for d in dirs]
    out.append(('L', add(pts[0], mul(nor[0], r))))
    for i in range(1,n-1):
        d0,d1=dirs[i-1],dirs[i]
        turn=cross(d0,d1)  # y-down
        a=add(pts[i],mul(nor[i-1],r)); b=add(pts[i],mul(nor[i],r))
        # outer side when the offset normal points away from the turn
        bis=norm(add(nor[i-1],nor[i]))
        outer = (turn*sign) > 0
        if outer:
            out.append(('L', a)); out.append(('A', b, pts[i], add(pts[i], mul(bis, r))))
        else:
            # miter intersection on the inner side
            den=cross(d0,d1)
            t=cross(sub(b,a),d1)/den
            out.append(('L', add(a, mul(d0,t))))
    out.append(('L', add(pts[-1], mul(nor[-1], r))))
    return out

def outline(pts, t):
    r=t/2
    L=side(pts, r, +1)
    R=side(list(reversed(pts)), r, +1)
    cmds=L[:]
    endd=norm(sub(pts[-1],pts[-2])); startd=norm(sub(pts[0],pts[1]))
    cmds.append(('A', R[0][1], pts[-1], add(pts[-1], mul(endd, r))))
    cmds+=R[1:]
    cmds.append(('A', L[0][1], pts[0], add(pts[0], mul(startd, r))))
    return cmds

def arc_points(P,Q,C,Mid,r):
    # sample the arc through Mid for bounds
    a0=math.atan2(P[1]-C[1],P[0]-C[0]); am=math.atan2(Mid[1]-C[1],Mid[0]-C[0]); a1=math.atan2(Q[1]-C[1],Q[0]-C[0])
    pts=[]
    for k in range(0,201):
        f=k/200
        # go a0 -> am -> a1 along shortest consistent direction
        def lerp(x,y,f):
            d=(y-x+math.pi)%(2*math.pi)-math.pi
            return x+d*f
        a = lerp(a0,am,f*2) if f<=0.5 else lerp(am,a1,(f-0.5)*2)
        pts.append((C[0]+r*math.cos(a), C[1]+r*math.sin(a)))
    return pts

def bounds(cmds, r):
    xs=[];ys=[];prev=None
    for c in cmds:
        if c[0]=='L': xs.append(c[1][0]); ys.append(c[1][1])
        else:
            for p in arc_points(prev,c[1],c[2],c[3],r): xs.append(p[0]); ys.append(p[1])
        prev=c[1]
    return min(xs),min(ys),max(xs),max(ys)

def fmt(v): return ('%.3f' % v).rstrip('0').rstrip('.')
def to_path(cmds, r):
    out=[]; prev=None
    R=10*r
    for i,c in enumerate(cmds):
        P=A(c[1])
        if i==0: out.append('M%s %s'%(fmt(P[0]),fmt(P[1])))
        elif c[0]=='L': out.append('L%s %s'%(fmt(P[0]),fmt(P[1])))
        else:
            Cc=A(c[2]); Mid=A(c[3]); Pp=A(prev)
            sweep = 1 if cross(sub(Pp,Cc), sub(Mid,Cc))>0 else 0
            out.append('A%s %s 0 0 %d %s %s'%(fmt(R),fmt(R),sweep,fmt(P[0]),fmt(P[1])))
        prev=c[1]
    out.append('Z'); return ''.join(out)

def shifted(pts,dx,dy): return [(x+dx,y+dy) for x,y in pts]

T=66.0; r=T/2
H=180.0
lb=[(175,CY-H),(0,CY),(175,CY+H)]
lc=outline(lb,T); b=bounds(lc,r); lb=shifted(lb,BX-b[0],0); lc=outline(lb,T)
rb=[(2*CX-x,y) for x,y in lb]; rc=outline(rb,T)
W=102.0
m=[(CX-W,495),(CX-W,0),(CX,250),(CX+W,0),(CX+W,495)]
mc=outline(m,T); b=bounds(mc,r); m=shifted(m,0,BY-b[1]); mc=outline(m,T)
R=44.0; dot=(CX,BY+BH-R)
def circle(c,rr):
    X,Y=A(c); rr*=10
    return 'M%s %sA%s %s 0 1 0 %s %sA%s %s 0 1 0 %s %sZ'%(fmt(X-rr),fmt(Y),fmt(rr),fmt(rr),fmt(X+rr),fmt(Y),fmt(rr),fmt(rr),fmt(X-rr),fmt(Y))
print('#LB',bounds(lc,r)); print('#RB',bounds(rc,r)); print('#M',bounds(mc,r)); print('#dot',dot[1]-R,dot[1]+R)
print('CENTRE='+to_path(mc,r)+circle(dot,R))
print('LEFT='+to_path(lc,r))
print('RIGHT='+to_path(rc,r))
