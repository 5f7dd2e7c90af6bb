#!/usr/bin/python3
# Writes tests/clock/ground_caption_moments2.txt: moments when the sun or the moon stands at a
# chosen altitude (no refraction), rising and setting, at latitudes 0 to 80 north and south, on
# dates and at longitudes other than ground_caption_moments.txt's. Run: /usr/bin/python3 tests/clock/make_ground_caption_moments2.py > tests/clock/ground_caption_moments2.txt
import ephem, math
places=[('Eq',0.0,-78.5),('N10',10,7.5),('S10',-10,142.0),('N20',20,-99.1),('S20',-20,-43.2),
('N30',30,-90.1),('S30',-30,153.0),('N40',40,-3.7),('S40',-40,-63.0),('N50',50,-97.1),('S50',-50,69.2),
('N60',60,-149.9),('S60',-60,-26.4),('N70',70,-156.0),('S70',-70,-120.0),('N80',80,15.6),('S80',-80,60.0)]

dates=['2027/12/21','2028/6/21','2029/4/5','2029/10/10']
targets={'sun':[0.3,1.0,1.5],'moon':[0.5,2.0]}
def alt(body,obs,t):
    obs.date=t; body.compute(obs); return math.degrees(body.alt)
out=[]
for name,lat,lon in places:
    o=ephem.Observer(); o.lat=str(lat); o.lon=str(lon); o.pressure=0; o.elevation=0
    for ds in dates:
        d0=ephem.Date(ds)
        span=3 if abs(lat)<85 else 20
        for bn,alts in targets.items():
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
print('''# Moments when the sun or the moon stands at a chosen altitude (0.3, 1, 1.5 degrees for the sun;
# 0.5, 2 for the moon), rising and setting, at latitudes 0 to 80 north and south, from PyEphem with no refraction (make_ground_caption_moments2.py).
# place lat long year month day hour minute (UTC) body rise|set altitude''')
for r in out:
    print('%s %g %g %d %d %d %d %d %s %s %.2f' % r)
