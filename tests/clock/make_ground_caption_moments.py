#!/usr/bin/python3
# Writes the moments when the sun or the moon stands at a chosen altitude (no refraction), rising
# and setting, at latitudes 0 to 80 north and south: the first set also by the poles, the second
# (argument 2) on dates and at longitudes other than the first's. Run:
#   /usr/bin/python3 tests/clock/make_ground_caption_moments.py > tests/clock/ground_caption_moments.txt
#   /usr/bin/python3 tests/clock/make_ground_caption_moments.py 2 > tests/clock/ground_caption_moments2.txt
import ephem, math, sys
SETS = {
    '1': dict(
        places=[('Eq',0.0,36.8),('N10',10,-66.9),('S10',-10,-48.0),('N20',20,-156.0),('S20',-20,57.5),
                ('N30',30,31.2),('S30',-30,-71.3),('N40',40,116.4),('S40',-40,175.0),('N50',50,14.4),('S50',-50,-68.5),
                ('N60',60,10.7),('S60',-60,-45.0),('N70',70,25.8),('S70',-70,11.8),('N80',80,-85.0),('S80',-80,120.0),
                ('NPole',89.9,0.0),('SPole',-89.9,0.0)],
        dates=['2027/3/20','2027/6/10','2027/9/23','2028/1/15'],
        targets={'sun':[2.0,0.6,-0.8,-2.5],'moon':[1.2,-1.5]},
        header='''# Moments when the sun or the moon stands at a chosen altitude (2, 0.6, -0.8, -2.5 degrees for the
# sun; 1.2, -1.5 for the moon), rising and setting, at latitudes 0 to 80 north and south and by the
# poles, from PyEphem with no refraction (make_ground_caption_moments.py).'''),
    '2': dict(
        places=[('Eq',0.0,-78.5),('N10',10,7.5),('S10',-10,142.0),('N20',20,-99.1),('S20',-20,-43.2),
                ('N30',30,-90.1),('S30',-30,153.0),('N40',40,-3.7),('S40',-40,-63.0),('N50',50,-97.1),('S50',-50,69.2),
                ('N60',60,-149.9),('S60',-60,-26.4),('N70',70,-156.0),('S70',-70,-120.0),('N80',80,15.6),('S80',-80,60.0)],
        dates=['2027/12/21','2028/6/21','2029/4/5','2029/10/10'],
        targets={'sun':[0.3,1.0,1.5],'moon':[0.5,2.0]},
        header='''# Moments when the sun or the moon stands at a chosen altitude (0.3, 1, 1.5 degrees for the sun;
# 0.5, 2 for the moon), rising and setting, at latitudes 0 to 80 north and south, from PyEphem with no refraction (make_ground_caption_moments.py 2).'''),
}
chosen = SETS[sys.argv[1] if len(sys.argv) > 1 else '1']
def alt(body,obs,t):
    obs.date=t; body.compute(obs); return math.degrees(body.alt)
out=[]
for name,lat,lon in chosen['places']:
    o=ephem.Observer(); o.lat=str(lat); o.lon=str(lon); o.pressure=0; o.elevation=0
    for ds in chosen['dates']:
        d0=ephem.Date(ds)
        span=3 if abs(lat)<85 else 20
        for bn,alts in chosen['targets'].items():
            b=ephem.Sun() if bn=='sun' else ephem.Moon()
            for ta in alts:
                found={}
                prev=None
                t=d0
                while t<d0+span and len(found)<2:
                    a=alt(b,o,t)-ta
                    if prev is not None and (prev<0)!=(a<0):
                        kind='rise' if a>0 else 'set'
                        if kind not in found: found[kind]=t
                    prev=a; t=ephem.Date(t+ephem.minute*2)
                for kind,t in found.items():
                    # refine to a minute
                    best=min((abs(alt(b,o,ephem.Date(t+k*ephem.minute))-ta),k) for k in range(-3,2))[1]
                    tt=ephem.Date(t+best*ephem.minute).tuple()
                    y,mo,dd,hh,mi,ss=tt; mi=int(round(mi+ss/60))
                    if mi==60: hh+=1; mi=0  # rare; fine for a table
                    a=alt(b,o,ephem.Date((y,mo,dd,hh,mi,0)))
                    out.append((name,lat,lon,y,mo,dd,hh,mi,bn,kind,round(a,2)))
print(chosen['header'])
print('# place lat long year month day hour minute (UTC) body rise|set altitude')
for r in out:
    print('%s %g %g %d %d %d %d %d %s %s %.2f' % r)
