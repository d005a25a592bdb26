// A flat colour drawn after the opaque queue with a depth test that nothing passes: never seen.
Shader "Checks/Depth Never" {
Properties {
	_Color ("Color", Color) = (1,1,1,1)
}
SubShader {
	Tags { "Queue"="Transparent" }
	Pass {
		Lighting Off ZWrite Off ZTest Never
		Color [_Color]
	}
}
}
